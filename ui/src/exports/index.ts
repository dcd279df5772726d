export * from "./fileNames";
export * from "./formats";
export * from "./timestamps";
export * from "./transcript";

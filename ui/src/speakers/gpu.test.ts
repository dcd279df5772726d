import { cleanRendererName, gpuIndex, webviewGpuName } from "./gpu";

describe("GPU name of the web view", () => {
  it.each([
    ["ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 Direct3D11 vs_5_0 ps_5_0, D3D11)", "NVIDIA GeForce RTX 3060"],
    [
      "ANGLE (Intel, Intel(R) UHD Graphics 620 (0x00005917) Direct3D11 vs_5_0 ps_5_0, D3D11)",
      "Intel(R) UHD Graphics 620",
    ],
    ["ANGLE (AMD, AMD Radeon RX 6600 vs_5_0 ps_5_0, D3D9)", "AMD Radeon RX 6600"],
    ["  Mesa Intel(R) Xe Graphics (TGL GT2)  ", "Mesa Intel(R) Xe Graphics (TGL GT2)"],
    [
      "AMD Radeon 780M (radeonsi, gfx1103, LLVM 15.0.6, DRM 3.54) (OpenGL 4.6)",
      "AMD Radeon 780M (radeonsi, gfx1103, LLVM 15.0.6, DRM 3.54)",
    ],
    ["NVIDIA GeForce GTX 1080, vulkan", "NVIDIA GeForce GTX 1080"],
    ["llvmpipe (LLVM 15.0.6, 256 bits)", "llvmpipe (LLVM 15.0.6, 256 bits)"],
    ["ANGLE (Google, , D3D11)", null],
    ["   ", null],
  ])("%j gives %j", (raw, name) => {
    expect(cleanRendererName(raw)).toBe(name);
  });

  function canvasWith(context: object | null, kinds = ["webgl"]) {
    return () =>
      ({ getContext: (kind: string) => (kinds.includes(kind) ? context : null) }) as unknown as HTMLCanvasElement;
  }
  const UNMASKED = 0x9246;
  const gl = (extension: boolean, renderer: unknown) => ({
    RENDERER: 0x1f01,
    getExtension: () => (extension ? { UNMASKED_RENDERER_WEBGL: UNMASKED } : null),
    getParameter: (p: number) => (p === UNMASKED ? renderer : p === 0x1f01 ? "WebKit WebGL" : null),
  });

  it.each([
    [
      "the unmasked renderer when the extension is offered",
      canvasWith(gl(true, "ANGLE (A, Card X Direct3D11 vs_5_0, D3D11)")),
      "Card X",
    ],
    ["the plain renderer otherwise", canvasWith(gl(false, "unused")), "WebKit WebGL"],
    ["the older context name", canvasWith(gl(false, ""), ["experimental-webgl"]), "WebKit WebGL"],
    ["null without any context", canvasWith(null), null],
    [
      "null when asking throws",
      () => {
        throw new Error("no canvas");
      },
      null,
    ],
  ] as [string, () => HTMLCanvasElement, string | null][])("%s", (_, canvas, name) => {
    expect(webviewGpuName(canvas)).toBe(name);
  });
});

describe("GPU index", () => {
  const listed = [
    { index: 1, name: "RTX 4070", description: null, type: "cuda" },
    { index: 2, name: "Arc A770", description: "Intel", type: "vulkan" },
  ];
  it.each([
    ["CPU", listed, -1],
    ["Auto", listed, 0],
    ["", listed, 0],
    ["RTX 4070", listed, 1],
    ["Arc A770", listed, 2],
    ["RTX 4070", [], 0],
    ["Unknown card", listed, 0],
  ])("%j with %j GPUs gives %d", (setting, devices, index) => {
    expect(gpuIndex(setting, devices)).toBe(index);
  });
});

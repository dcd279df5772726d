import { act, renderHook } from "@testing-library/react";
import { useUiPreferences } from "../stores/uiPreferences";
import { googleCode, languageChoices, languageNames, nameOfGoogleCode, whisperCode } from "./languages";
import { guessLanguage, guessLanguageOfLines } from "./script";
import { interfaceText, useText } from "./texts";
import { en } from "./texts/en";
import { fr } from "./texts/fr";
import { hi } from "./texts/hi";
import { ja } from "./texts/ja";
import { zh } from "./texts/zh";

describe("language table", () => {
  it("holds 62 distinct names, Auto Detect first", () => {
    const names = languageNames();
    expect(names).toHaveLength(62);
    expect(new Set(names).size).toBe(62);
    expect(names[0]).toBe("Auto Detect");
  });

  it.each([
    ["Auto Detect", "auto", "auto"],
    ["Chinese (Mandarin)", "zh", "zh-CN"],
    ["Chinese (Cantonese)", "yue", "zh-TW"],
    ["Hebrew", "he", "iw"],
    ["Norwegian", "no", "no"],
    ["Klingon", "auto", "en"],
  ])("%s: recognition %s, translation %s", (name, whisper, google) => {
    expect([whisperCode(name), googleCode(name)]).toEqual([whisper, google]);
  });

  it.each([
    ["zh-TW", "Chinese (Cantonese)"],
    ["iw", "Hebrew"],
    ["he", "he"],
    ["xx", "xx"],
  ])("the translation code %s names %s", (code, name) => {
    expect(nameOfGoogleCode(code)).toBe(name);
  });

  it("choice lists: recent names first, Auto Detect in the spoken list only, then sorted by the locale", () => {
    const recent = ["Welsh", "Auto Detect", "German", "Klingon", "French", "Dutch"];
    const spoken = languageChoices("spoken", recent, "en");
    expect(spoken.slice(0, 6)).toEqual(["Welsh", "German", "French", "Auto Detect", "Afrikaans", "Albanian"]);
    expect(spoken).toHaveLength(62);
    expect(spoken.filter((n) => n === "German")).toHaveLength(1);
    expect(languageChoices("target", ["Welsh", "Auto Detect", "German"], "en").slice(0, 3)).toEqual([
      "Welsh",
      "German",
      "Afrikaans",
    ]);
    expect(languageChoices("target", [], "en")).not.toContain("Auto Detect");
  });
});

describe("script guess", () => {
  it.each([
    ["Hello, world", "English"],
    ["", "English"],
    ["Привет", "Russian"],
    ["mixed with one letter д", "Russian"],
    ["안녕 世界", "Chinese"],
    ["こんにちは", "Japanese"],
    ["こんにちは世界", "Chinese"],
    ["안녕하세요", "Korean"],
    ["నమస్తే", "Telugu"],
    ["नमस्ते", "Hindi"],
    ["שלום", "Hebrew"],
    ["Γειά", "Greek"],
    ["سلام", "Arabic"],
  ])("%j is %s", (text, name) => {
    expect(guessLanguage(text)).toBe(name);
  });

  it("looks at the first 30 lines only", () => {
    expect(guessLanguageOfLines([...Array<string>(30).fill("plain"), "Привет"])).toBe("English");
    expect(guessLanguageOfLines([...Array<string>(29).fill("plain"), "Привет"])).toBe("Russian");
  });
});

describe("interface texts", () => {
  it("every language module holds texts only for known keys, and all of them", () => {
    for (const table of [zh, fr, hi, ja]) expect(Object.keys(table).sort()).toEqual(Object.keys(en).sort());
  });

  it.each([
    ["nav.history", "Japanese", "履歴"],
    ["nav.history", "French", "Historique"],
    ["settings.advanced", "Chinese", "高级"],
    ["nav.history", "Klingon", "History"],
    ["nav.history", "", "History"],
    ["nav.unknown", "Japanese", "nav.unknown"],
    ["toString", "English", "toString"],
  ])("%s in %j reads %j", (key, language, text) => {
    expect(interfaceText(key, language)).toBe(text);
  });

  it("a change of the interface language shows at once", () => {
    const { result } = renderHook(() => useText());
    expect(result.current("nav.settings")).toBe("Settings");
    act(() => useUiPreferences.getState().set("appLanguage", "Hindi"));
    expect(result.current("nav.settings")).toBe("सेटिंग्स");
    act(() => useUiPreferences.getState().set("appLanguage", "English"));
  });
});

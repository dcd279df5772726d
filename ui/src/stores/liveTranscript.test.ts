import { createLiveTranscript, clockTime } from "./liveTranscript";

describe("live transcript", () => {
  it.each([
    [-0.4, "00:00"],
    [null, "00:00"],
    [Number.NaN, "00:00"],
    [0, "00:00"],
    [59.99, "00:59"],
    [60, "01:00"],
    [3599.9, "59:59"],
    [3725.9, "1:02:05"],
    [6000, "1:40:00"],
    [36000, "10:00:00"],
  ])("%d s shows %s", (seconds, t) => {
    expect(clockTime(seconds)).toBe(t);
  });

  it("keys lines by job and segment, and drops a repeat of the last line", () => {
    const store = createLiveTranscript();
    const { appendFinal } = store.getState();
    appendFinal({ id: "seg-1", start: 1.5, text: "Hello there" }, "live-1");
    appendFinal({ id: "seg-1", start: 1.5, text: "Something else" }, "live-1");
    appendFinal({ id: "seg-1", start: 1.5, text: "Other job" }, "rec-2");
    appendFinal({ id: "seg-2", start: 3, text: "  OTHER JOB " }, "rec-2");
    appendFinal({ id: "seg-3", start: 4, text: "hello there", translation: "bonjour", speaker: 2 });
    appendFinal({ id: "seg-3", start: 4, text: "new words" });
    expect(store.getState().lines).toEqual([
      { key: "live-1:seg-1", id: "seg-1", t: "00:01", o: "Hello there" },
      { key: "rec-2:seg-1", id: "seg-1", t: "00:01", o: "Other job" },
      { key: "seg-3", id: "seg-3", t: "00:04", o: "hello there", x: "bonjour", sp: 2 },
    ]);
  });

  it("a dropped segment notifies nobody; an added one does", () => {
    const store = createLiveTranscript();
    store.getState().appendFinal({ id: "a", start: 0, text: "one" });
    const seen = vi.fn();
    store.subscribe(seen);
    store.getState().appendFinal({ id: "a", start: 0, text: "again" });
    store.getState().appendFinal({ id: "b", start: 0, text: "ONE" });
    expect(seen).not.toHaveBeenCalled();
    store.getState().appendFinal({ id: "c", start: 0, text: "two" });
    expect(seen).toHaveBeenCalledTimes(1);
  });

  it("translations and speakers reach every line of a segment id; names are trimmed, blank removes", () => {
    const store = createLiveTranscript();
    const s = store.getState();
    s.appendFinal({ id: "seg-1", start: 0, text: "a" }, "job-1");
    s.appendFinal({ id: "seg-1", start: 0, text: "b" }, "job-2");
    s.appendFinal({ id: "seg-2", start: 0, text: "c" }, "job-2");
    s.setTranslation("seg-1", "x");
    s.setSpeaker("seg-1", 3);
    s.setSpeakerName(2, "  Ana ");
    s.setSpeakerName(3, "Bo");
    s.setSpeakerName(2, "  ");
    const { lines, speakerNames } = store.getState();
    expect(lines.map((l) => [l.x, l.sp])).toEqual([
      ["x", 3],
      ["x", 3],
      [undefined, undefined],
    ]);
    expect(speakerNames).toEqual({ 3: "Bo" });
  });

  it("finalize freezes the settings and ends recording; reset clears everything", () => {
    const store = createLiveTranscript();
    const s = store.getState();
    s.setRecording(true);
    s.setMode("system");
    s.setPartial("half a sen");
    s.appendFinal({ id: "1", start: 0, text: "done" });
    s.finalize({ translate: true, target: "German", language: "Auto Detect" });
    expect(store.getState()).toMatchObject({
      finished: true,
      recording: false,
      partial: "",
      mode: "system",
      frozen: { translate: true, target: "German", language: "Auto Detect" },
    });
    s.reset();
    const fresh = createLiveTranscript().getState();
    expect(JSON.stringify(store.getState())).toBe(JSON.stringify(fresh));
  });
});

// The File screen's own summary job: streamed tokens shown as they come, the job chosen by its id.
import { useRef, useState } from "react";
import { messageOf, summarize } from "../../../backend";
import { now } from "../../../runtime";
import { useEvent } from "../../../components/hooks/useEvent";

let lastStamp = 0;
function newJobId(): string {
  lastStamp = Math.max(now(), lastStamp + 1);
  return `sum-ui-${lastStamp}`;
}

export function useScreenSummary() {
  const [text, setText] = useState("");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const job = useRef<string | null>(null);
  const textRef = useRef("");

  const append = (t: string) => {
    textRef.current += t;
    setText(textRef.current);
  };
  useEvent("summary:token", (p) => p.jobId === job.current && append(p.text));
  useEvent("summary:done", (p) => p.jobId === job.current && setRunning(false));
  useEvent("summary:error", (p) => {
    if (p.jobId !== job.current) return;
    setRunning(false);
    setError(p.message);
  });

  const start = (segmentsText: string, prompt: string, modelId: string) => {
    setError(null);
    textRef.current = "";
    setText("");
    setRunning(true);
    // Our own job id, known before the request goes out, so early events are not lost.
    const jobId = newJobId();
    job.current = jobId;
    summarize({ text: segmentsText, prompt, modelId, jobId }).catch((failure: unknown) => {
      if (job.current !== jobId) return;
      setRunning(false);
      setError(messageOf(failure));
    });
  };

  const clear = () => {
    job.current = null;
    textRef.current = "";
    setText("");
    setRunning(false);
    setError(null);
  };

  return { text, textRef, running, error, start, clear };
}

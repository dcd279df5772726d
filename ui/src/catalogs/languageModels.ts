// The language models shown outside the desktop shell; in the desktop shell the core lists its own.
import type { PreviewState } from "./speechModels";

export interface PreviewLanguageModel {
  id: string;
  name: string;
  size: string;
  note: string;
  rec: boolean;
  state: PreviewState;
}

export const PREVIEW_LANGUAGE_MODELS: readonly PreviewLanguageModel[] = [
  {
    id: "qwen3-0.6b-q8",
    name: "Qwen3 0.6B Q8",
    size: "680 MB",
    note: "Fastest · light summaries",
    rec: false,
    state: "ready",
  },
  { id: "qwen3-1.7b-q4km", name: "Qwen3 1.7B Q4_K_M", size: "1.10 GB", note: "Balanced", rec: false, state: "not" },
  { id: "qwen3-4b-q4km", name: "Qwen3 4B Q4_K_M", size: "2.60 GB", note: "Best quality", rec: true, state: "ready" },
  {
    id: "phi-3.5-mini-q4km",
    name: "Phi-3.5 Mini Q4_K_M",
    size: "2.18 GB",
    note: "Strong reasoning",
    rec: false,
    state: "not",
  },
];

// Which diarization models are installed, fetching one, and choosing the ones a speaker step uses.
import {
  DEFAULT_DIARIZE_KEY,
  DIARIZE_MODELS,
  diarizeModelPath,
  diarizeModelUrl,
  findDiarizeModel,
  type DiarizeKind,
  type DiarizeModelInfo,
} from "./catalog";
import { isDesktopShell } from "../backend/core";
import { downloadAndExtractArchive, downloadFile, getDownloadOrigins } from "../backend/downloads";
import { getModelsFolder } from "../backend/paths";
import { exists } from "../ipc/fs";

const info = (downloaded: boolean) =>
  DIARIZE_MODELS.map(({ key, name, kind, size, license }) => ({ key, name, kind, size, license, downloaded }));

/** The five models in catalog order; a probe that fails counts as not installed. */
export async function listDiarizeModels(): Promise<DiarizeModelInfo[]> {
  if (!isDesktopShell()) return info(false);
  const folder = await getModelsFolder();
  const probes = DIARIZE_MODELS.map((m) => exists(diarizeModelPath(folder, m)).catch(() => false));
  const installed = await Promise.all(probes);
  return info(false).map((m, i) => ({ ...m, downloaded: installed[i] }));
}

/** Fetches a model into the models folder; resolves when the core's download command returns. */
export async function downloadDiarizeModel(key: string): Promise<void> {
  const model = findDiarizeModel(key);
  if (!model) throw new Error(`Unknown diarization model: ${key}`);
  const folder = await getModelsFolder();
  const url = diarizeModelUrl(model, await getDownloadOrigins());
  if (model.folder !== null) await downloadAndExtractArchive(url, folder, model.folder);
  else await downloadFile(url, diarizeModelPath(folder, model));
}

export interface ChosenModels {
  segmentation: string;
  embedding: string;
}

/**
 * The models a speaker step uses: the chosen one when installed, else the first installed of its kind, else
 * the chosen one (or the kind's default) fetched now, `notice` being called just before a download starts.
 */
export async function chooseInstalledModels(
  segmentation: string,
  embedding: string,
  notice?: () => void,
): Promise<ChosenModels> {
  if (!isDesktopShell()) return { segmentation, embedding };
  const listing = await listDiarizeModels();
  const choose = async (kind: DiarizeKind, wanted: string): Promise<string> => {
    const ofKind = listing.filter((m) => m.kind === kind);
    if (ofKind.some((m) => m.key === wanted && m.downloaded)) return wanted;
    const installed = ofKind.find((m) => m.downloaded);
    if (installed) return installed.key;
    const key = ofKind.some((m) => m.key === wanted) ? wanted : DEFAULT_DIARIZE_KEY[kind];
    notice?.();
    await downloadDiarizeModel(key);
    return key;
  };
  const seg = await choose("segmentation", segmentation);
  const emb = await choose("embedding", embedding);
  return { segmentation: seg, embedding: emb };
}

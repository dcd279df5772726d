// The core's commands as its command table declares them, printed by cmake/command_contract.cpp: do not edit.
// After a change to the table: cmake --build build --target update_command_contract

export interface AudioDevice { isDefault: boolean; isInput: boolean; id: string; name: string; }
export interface DiarizeOptions { segmentation_model: string; embedding_model: string; num_speakers?: number | null; threshold?: number | null; num_threads?: number | null; min_duration_on?: number | null; min_duration_off?: number | null; device?: string | null; }
export interface DictationReq { hotkey: string; modelId: string; language: string; }
export interface Qwen3TranscribeOptions { model_variant: string; max_new_tokens?: number | null; temperature?: number | null; top_p?: number | null; seed?: number | null; hotwords?: string | null; device?: string | null; }
export interface SaveTextReq { defaultName: string; content: string; }
export interface SpeakerSpan { start: number; end: number; speaker: number; }
export interface SummarizeReq { text: string; prompt: string; modelId: string; jobId?: string | null; }
export interface TranscribeOptions { path: string; lang?: string | null; verbose?: boolean | null; n_threads?: number | null; init_prompt?: string | null; temperature?: number | null; translate?: boolean | null; max_text_ctx?: number | null; word_timestamps?: boolean | null; max_sentence_len?: number | null; sampling_strategy?: string | null; best_of?: number | null; beam_size?: number | null; diarize_model?: string | null; stable_timestamps?: boolean | null; vad_model?: string | null; }
export interface TranslateReq { text: string; from: string; to: string; provider?: string | null; }

/** Each command: the arguments it reads by key ("?": may be left out) and its reply ("unknown": any JSON value). */
export interface Commands {
  get_build_features: { args: Record<string, never>; reply: unknown };
  get_argv: { args: Record<string, never>; reply: string[] };
  get_commit_hash: { args: Record<string, never>; reply: string };
  is_avx2_enabled: { args: Record<string, never>; reply: boolean };
  get_hardware_info: { args: Record<string, never>; reply: unknown };
  track_analytics_event: { args: { name: string; props?: unknown; }; reply: null };
  is_online: { args: { timeout?: number | null; }; reply: boolean };
  cancel_transcription: { args: { jobId: string; }; reply: null };
  take_startup_notices: { args: Record<string, never>; reply: string[] };
  get_save_path: { args: { srcPath: string; targetExt: string; }; reply: unknown };
  get_temp_path: { args: { ext: string; inDocuments?: boolean | null; customPath?: string | null; }; reply: string };
  get_path_dst: { args: { src: string; suffix: string; }; reply: string };
  get_models_folder: { args: Record<string, never>; reply: string };
  get_logs_folder: { args: Record<string, never>; reply: string };
  get_ffmpeg_path: { args: Record<string, never>; reply: string };
  get_default_recording_path: { args: Record<string, never>; reply: string };
  get_logs: { args: Record<string, never>; reply: string };
  is_crashed_recently: { args: Record<string, never>; reply: boolean };
  rename_crash_file: { args: Record<string, never>; reply: null };
  cleanup_temp_chunk: { args: { path: string; }; reply: null };
  open_path: { args: { path: string; }; reply: null };
  glob_files: { args: { folder: string; patterns: string[]; recursive: boolean; }; reply: string[] };
  show_log_path: { args: Record<string, never>; reply: null };
  show_temp_path: { args: Record<string, never>; reply: null };
  move_file: { args: { src: string; dst: string; }; reply: null };
  open_system_audio_settings: { args: Record<string, never>; reply: null };
  request_system_audio_permission: { args: Record<string, never>; reply: boolean };
  set_dictation_hotkey: { args: { req: DictationReq; }; reply: null };
  set_rewrite_hotkey: { args: { req: DictationReq; }; reply: null };
  type_text: { args: { text: string; }; reply: null };
  delete_chars: { args: { count: number; }; reply: null };
  get_selected_text: { args: Record<string, never>; reply: string };
  get_foreground_app: { args: Record<string, never>; reply: string };
  pick_audio_file: { args: Record<string, never>; reply: unknown };
  save_text_file: { args: { req: SaveTextReq; }; reply: boolean };
  get_audio_devices: { args: Record<string, never>; reply: unknown };
  start_record: { args: { devices: AudioDevice[]; storeInDocuments: boolean; customPath?: string | null; }; reply: null };
  extract_audio_chunk: { args: { audioPath: string; startSec: number; endSec: number; }; reply: string };
  load_model: { args: { modelPath: string; gpuDevice?: number | null; }; reply: string };
  get_gpu_devices: { args: Record<string, never>; reply: unknown };
  get_api_base_url: { args: Record<string, never>; reply: unknown };
  start_api_server: { args: Record<string, never>; reply: string };
  stop_api_server: { args: Record<string, never>; reply: boolean };
  release_models: { args: Record<string, never>; reply: boolean };
  transcribe: { args: { options: TranscribeOptions; }; reply: unknown };
  transcribe_with_sensevoice: { args: { audioPath: string; modelVariant?: string | null; device?: string | null; jobId?: string | null; }; reply: string };
  transcribe_with_parakeet: { args: { audioPath: string; modelVariant: string; device?: string | null; jobId?: string | null; }; reply: string };
  transcribe_with_canary: { args: { audioPath: string; srcLang?: string | null; tgtLang?: string | null; device?: string | null; jobId?: string | null; }; reply: string };
  transcribe_with_x_asr: { args: { audioPath: string; modelVariant?: string | null; device?: string | null; jobId?: string | null; }; reply: string };
  transcribe_with_moonshine: { args: { audioPath: string; modelVariant: string; device?: string | null; jobId?: string | null; }; reply: string };
  transcribe_with_wenet_ctc: { args: { audioPath: string; device?: string | null; jobId?: string | null; }; reply: string };
  transcribe_with_dolphin: { args: { audioPath: string; device?: string | null; jobId?: string | null; }; reply: string };
  transcribe_with_fire_red_asr: { args: { audioPath: string; modelVariant?: string | null; device?: string | null; jobId?: string | null; }; reply: string };
  transcribe_with_omnilingual: { args: { audioPath: string; modelVariant?: string | null; device?: string | null; jobId?: string | null; }; reply: string };
  transcribe_with_qwen3: { args: { audioPath: string; options?: Qwen3TranscribeOptions | null; }; reply: string };
  validate_qwen3_model: { args: { modelVariant: string; }; reply: boolean };
  diarize_audio: { args: { audioPath: string; options?: DiarizeOptions | null; }; reply: unknown };
  validate_diarize_models: { args: { segmentationModel: string; embeddingModel: string; }; reply: boolean };
  speaker_embeddings: { args: { wavPath: string; spans: SpeakerSpan[]; embeddingModel: string; device?: string | null; }; reply: unknown };
  start_live_transcription: { args: { device?: AudioDevice | null; outputDevice?: AudioDevice | null; lang?: string | null; translate: boolean; diarizeModel?: string | null; initPrompt?: string | null; skipSilence?: boolean | null; passWindowSec?: number | null; updateIntervalMs?: number | null; maxBufferSec?: number | null; liveTranscribe?: boolean | null; sessionTag?: string | null; liveEngine?: string | null; liveVariant?: string | null; computeDevice?: string | null; streamingEngine?: string | null; streamingVariant?: string | null; vadModel?: string | null; agreement?: boolean | null; }; reply: unknown };
  stop_live_transcription: { args: Record<string, never>; reply: unknown };
  download_model: { args: { id: string; }; reply: null };
  download_asr_model: { args: { id: string; }; reply: null };
  is_asr_archive_model: { args: { id: string; }; reply: boolean };
  delete_model: { args: { id: string; }; reply: null };
  open_models_folder: { args: Record<string, never>; reply: null };
  download_file: { args: { url: string; path: string; }; reply: null };
  get_download_origins: { args: Record<string, never>; reply: unknown };
  download_and_extract_archive: { args: { url: string; destFolder: string; extractName: string; }; reply: string };
  download_audio: { args: { url: string; outPath: string; }; reply: unknown };
  get_latest_ytdlp_version: { args: Record<string, never>; reply: string };
  list_summary_models: { args: Record<string, never>; reply: unknown };
  download_summary_model: { args: { id: string; }; reply: null };
  delete_summary_model: { args: { id: string; }; reply: null };
  summarize: { args: { req: SummarizeReq; }; reply: string };
  run_llm_inference: { args: { modelPath: string; prompt: string; maxTokens: number; nGpuLayers?: number | null; }; reply: string };
  translate_local: { args: { texts: string[]; target: string; modelId: string; }; reply: string[] };
  translate_text: { args: { req: TranslateReq; }; reply: string };
  begin_sign_in: { args: { provider?: string | null; }; reply: unknown };
  complete_sign_in: { args: { callbackUrl: string; }; reply: unknown };
  sign_in_with_password: { args: { email: string; password: string; }; reply: unknown };
  send_email_code: { args: { email: string; }; reply: unknown };
  verify_email_code: { args: { email: string; code: string; }; reply: unknown };
  sign_out: { args: Record<string, never>; reply: unknown };
  account_status: { args: Record<string, never>; reply: unknown };
}

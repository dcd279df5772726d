// Times as the screens show them.
export { clockTime } from "../stores/liveTranscript";

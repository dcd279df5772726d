// The capture screens' own icons, on the same 24-unit grid as the shared ones.
import { glyph } from "../../../components/icons";

export const SpeakerIcon = glyph(<path d="M11 5 6 9H2v6h4l5 4zM15.5 8.5a5 5 0 0 1 0 7M19 5a10 10 0 0 1 0 14" />);
export const StopIcon = glyph(<rect x="6" y="6" width="12" height="12" rx="2" />, true);
export const UsersIcon = glyph(
  <path d="M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM22 21v-2a4 4 0 0 0-3-3.9M16 3.1a4 4 0 0 1 0 7.8" />,
);
export const ChevronDownIcon = glyph(<path d="m6 9 6 6 6-6" />);
export const PopOutIcon = glyph(
  <path d="M15 3h6v6M10 14 21 3M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6" />,
);

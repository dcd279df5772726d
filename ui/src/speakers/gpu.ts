// The GPU name the web view reports, and the compute-device setting as the sidecar's GPU index.
export { gpuIndex } from "../backend/gpu";

/** A renderer name without the graphics-layer decorations around the card's name; null when none is left. */
export function cleanRendererName(raw: string): string | null {
  let name = raw.trim();
  const angle = /^ANGLE \(([^,]*),\s*(.*)\)$/s.exec(name);
  if (angle) name = angle[2].trim();
  name = name
    .replace(/\sDirect3D\d+.*$/is, "")
    .replace(/\svs_\d+.*$/is, "")
    .replace(/\s\(0x[0-9a-f]+\).*$/is, "")
    .replace(/\s*\((?:OpenGL|Vulkan)[^()]*\)$/i, "")
    .replace(/,\s*(?:D3D11|D3D9|OpenGL|Vulkan)$/i, "")
    .trim();
  return name === "" ? null : name;
}

interface RendererInfo {
  UNMASKED_RENDERER_WEBGL: number;
}

/** Asks a WebGL context for its renderer without drawing anything; null when none is offered. */
export function webviewGpuName(
  createCanvas: () => HTMLCanvasElement = () => document.createElement("canvas"),
): string | null {
  try {
    const canvas = createCanvas();
    const gl = (canvas.getContext("webgl") ?? canvas.getContext("experimental-webgl")) as WebGLRenderingContext | null;
    if (!gl) return null;
    const info = gl.getExtension("WEBGL_debug_renderer_info") as RendererInfo | null;
    const raw: unknown = gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
    return typeof raw === "string" ? cleanRendererName(raw) : null;
  } catch {
    return null;
  }
}

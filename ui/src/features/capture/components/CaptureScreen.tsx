// The Record and Live screens.
export function CaptureScreen() {
  return <div className="ov-pad capture-placeholder" />;
}

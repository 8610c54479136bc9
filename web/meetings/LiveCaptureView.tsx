/** The live capture screen. Until the capture screen is built, it offers only the way back. */
import type { LiveCaptureProps } from "./captureArgs";

export function LiveCaptureView({ args, onLeave }: LiveCaptureProps) {
  return (
    <div class="dm-live">
      <p>{args.title}</p>
      <button type="button" class="dm-btn" onClick={onLeave}>
        Back to meetings
      </button>
    </div>
  );
}

import { render } from "preact";

function BootSplash() {
  return (
    <div class="boot-splash">
      <div>
        <div class="login-brand">qUELVo</div>
        <p class="muted">Opening your qUELVo…</p>
      </div>
    </div>
  );
}

const root = document.getElementById("app");
if (root) render(<BootSplash />, root);

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";

vi.mock("../core/auth", () => ({
  SignInPageNotOpenedError: class extends Error {
    constructor(
      readonly url: string,
      cause: unknown,
    ) {
      super(String(cause));
    }
  },
  beginSignIn: vi.fn(),
  useManualToken: vi.fn(async () => {}),
  startSession: vi.fn(),
  errorMessage: (err: unknown) => (err instanceof Error ? err.message : String(err)),
}));
vi.mock("../core/session", async () => {
  const { signal } = await import("@preact/signals");
  return { authState: signal("booting"), checkSession: vi.fn(async () => {}) };
});

import * as auth from "../core/auth";
import * as session from "../core/session";
import {
  LoginScreen,
  advancedOpen,
  browserSignInOpened,
  continueAfterBrowserSignIn,
  loginBusy,
  loginError,
  manualApiBaseInput,
  manualTokenInput,
  signInAddress,
  startSignIn,
  submitManualToken,
} from "./LoginScreen";
import { AppRoot } from "./AppRoot";

let host: HTMLElement;

function mount(node: preact.ComponentChild) {
  act(() => render(node, host));
}

function buttonByText(text: string): HTMLButtonElement {
  const button = [...host.querySelectorAll("button")].find((b) => b.textContent === text);
  if (!button) throw new Error(`no button "${text}" in: ${host.textContent}`);
  return button;
}

function setDesktop(on: boolean) {
  if (on) (window as unknown as Record<string, unknown>)["__QUELVO_IPC__"] = { invoke: vi.fn() };
  else delete (window as unknown as Record<string, unknown>)["__QUELVO_IPC__"];
}

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  for (const store of [loginBusy, advancedOpen, browserSignInOpened]) store.value = false;
  loginError.value = null;
  signInAddress.value = null;
  manualTokenInput.value = "";
  manualApiBaseInput.value = "";
  vi.mocked(auth.beginSignIn).mockReset().mockResolvedValue(undefined);
  vi.mocked(auth.useManualToken).mockClear();
  vi.mocked(session.checkSession).mockReset().mockResolvedValue(undefined);
});

afterEach(() => {
  act(() => render(null, host));
  host.remove();
  setDesktop(false);
});

describe("LoginScreen", () => {
  it("shows the sign-in card", () => {
    mount(<LoginScreen />);
    expect(host.querySelector(".login-screen .login-card")).not.toBeNull();
    expect(host.querySelector(".login-brand")!.textContent).toBe("qUELVo");
    expect(host.querySelector("h1")!.textContent).toBe("Your entire qUELVo, one thought away.");
    expect(host.querySelector("p.muted")!.textContent).toBe("Sign in with your qUELVo account to open your vault.");
    expect(buttonByText("Sign in with qUELVo").className).toBe("btn-primary btn-lg login-primary");
    expect(host.querySelector(".login-foot")!.textContent).toBe("qUELVo Desktop v2.0.0");
    expect(host.querySelector(".login-err")).toBeNull();
    expect(host.querySelector(".login-advanced")).toBeNull();
  });

  it("while busy disables the buttons and says what is happening", () => {
    loginBusy.value = true;
    browserSignInOpened.value = true;
    mount(<LoginScreen />);
    expect(buttonByText("Opening browser…").disabled).toBe(true);
    expect(buttonByText("Checking…").disabled).toBe(true);
  });

  it("opens and closes the advanced section, whose fields keep their values", () => {
    mount(<LoginScreen />);
    act(() => buttonByText("Advanced").click());
    const fields = host.querySelectorAll<HTMLInputElement>(".login-advanced input");
    expect([...fields].map((f) => [f.type, f.placeholder])).toEqual([
      ["text", "http://m.localhost:8787"],
      ["password", "paste a bearer token"],
    ]);
    act(() => {
      fields[1]!.value = "tok";
      fields[1]!.dispatchEvent(new Event("input"));
    });
    expect(manualTokenInput.value).toBe("tok");
    act(() => buttonByText("Hide").click());
    expect(host.querySelector(".login-advanced")).toBeNull();
    act(() => buttonByText("Advanced").click());
    expect(host.querySelectorAll<HTMLInputElement>(".login-advanced input")[1]!.value).toBe("tok");
  });
});

describe("startSignIn", () => {
  it("on the hosted page opens the web console in a new tab and offers to continue", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    mount(<LoginScreen />);
    await act(async () => buttonByText("Sign in with qUELVo").click());
    expect(open).toHaveBeenCalledWith("http://console.localhost:8787/", "_blank", "noopener");
    expect(auth.beginSignIn).not.toHaveBeenCalled();
    expect(loginBusy.value).toBe(false);
    expect(host.textContent).toContain("Signed in? Come back to this tab and continue.");
    expect(buttonByText("I've signed in — continue").className).toBe("btn-ghost btn-lg");
  });

  it("in the desktop shell starts the browser sign-in and does not wait for the callback", async () => {
    setDesktop(true);
    loginError.value = "old failure";
    await startSignIn();
    expect(auth.beginSignIn).toHaveBeenCalledOnce();
    expect(loginBusy.value).toBe(false);
    expect(loginError.value).toBeNull();
    expect(browserSignInOpened.value).toBe(false);
  });

  it("shows a failure of the browser sign-in on the screen", async () => {
    setDesktop(true);
    vi.mocked(auth.beginSignIn).mockRejectedValue(new TypeError("Invalid URL"));
    mount(<LoginScreen />);
    await act(async () => buttonByText("Sign in with qUELVo").click());
    expect(host.querySelector(".login-err")!.textContent).toBe("Invalid URL");
    expect(loginBusy.value).toBe(false);
  });
});

describe("a sign-in answer that belongs to another sign-in", () => {
  it("says what happened instead of the raw text and offers to sign in again", async () => {
    setDesktop(true);
    loginError.value = "oidc state mismatch";
    mount(<LoginScreen />);
    const shown = host.querySelector(".login-err")!.textContent!;
    expect(shown).not.toContain("oidc");
    expect(shown).toContain("was not used");
    await act(async () => buttonByText("Sign in again").click());
    expect(auth.beginSignIn).toHaveBeenCalledOnce();
    expect(loginError.value).toBeNull();
    expect(host.querySelector(".login-err")).toBeNull();
  });
});

describe("when no browser can be opened", () => {
  const address = "http://app.localhost:8787/oauth2/authorize?response_type=code&state=abc";

  async function failToOpen() {
    setDesktop(true);
    vi.mocked(auth.beginSignIn).mockRejectedValueOnce(
      new auth.SignInPageNotOpenedError(address, "shell:open: no web browser could be opened on this desktop"),
    );
    mount(<LoginScreen />);
    await act(async () => buttonByText("Sign in with qUELVo").click());
  }

  it("shows the sign-in address with a sentence and a Copy button instead of the shell's error", async () => {
    await failToOpen();
    expect(host.querySelector(".login-address__text")!.textContent).toBe(
      "No web browser could be opened. Open this address in a browser to sign in, then come back here.",
    );
    const field = host.querySelector<HTMLInputElement>(".login-address__field")!;
    expect(field.value).toBe(address);
    expect(field.readOnly).toBe(true);
    expect(host.querySelector(".login-err")).toBeNull();
    expect(loginBusy.value).toBe(false);
  });

  it("copies the address, and selects it when the clipboard refuses", async () => {
    await failToOpen();
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await act(async () => buttonByText("Copy").click());
    expect(writeText).toHaveBeenCalledWith(address);
    expect(buttonByText("Copied")).toBeTruthy();

    act(() => render(null, host));
    await failToOpen();
    writeText.mockRejectedValueOnce(new Error("denied"));
    const field = host.querySelector<HTMLInputElement>(".login-address__field")!;
    const select = vi.spyOn(field, "select");
    await act(async () => buttonByText("Copy").click());
    expect(select).toHaveBeenCalled();
    expect(buttonByText("Copy")).toBeTruthy();
  });

  it("goes away when a later attempt opens the browser", async () => {
    await failToOpen();
    await act(async () => buttonByText("Sign in with qUELVo").click());
    expect(host.querySelector(".login-address")).toBeNull();
  });
});

describe("continueAfterBrowserSignIn", () => {
  it("checks the session while busy and clears an old error", async () => {
    loginError.value = "old";
    let busyDuringCheck = false;
    vi.mocked(session.checkSession).mockImplementation(async () => {
      busyDuringCheck = loginBusy.value;
    });
    await continueAfterBrowserSignIn();
    expect(busyDuringCheck).toBe(true);
    expect(loginBusy.value).toBe(false);
    expect(loginError.value).toBeNull();
  });
});

describe("submitManualToken", () => {
  it.each([
    ["", ""],
    ["   ", "http://m.localhost:8787"],
  ])("does nothing for the token %j", async (token, base) => {
    manualTokenInput.value = token;
    manualApiBaseInput.value = base;
    await submitManualToken();
    expect(auth.useManualToken).not.toHaveBeenCalled();
    expect(session.checkSession).not.toHaveBeenCalled();
  });

  it.each([
    ["  tok  ", "  http://m.localhost:8787/  ", ["tok", "http://m.localhost:8787/"]],
    ["tok", "   ", ["tok", undefined]],
  ])("uses the trimmed token %j and base %j, then checks the session", async (token, base, expected) => {
    manualTokenInput.value = token;
    manualApiBaseInput.value = base;
    await submitManualToken();
    expect(auth.useManualToken).toHaveBeenCalledWith(...expected);
    expect(session.checkSession).toHaveBeenCalledOnce();
  });
});

describe("AppRoot", () => {
  it("shows the splash while booting, then the login screen, and stops the watcher when removed", async () => {
    const stop = vi.fn();
    vi.mocked(auth.startSession).mockResolvedValue(stop);
    session.authState.value = "booting";
    mount(<AppRoot />);
    expect(host.querySelector(".boot-splash .login-brand")!.textContent).toBe("qUELVo");
    expect(host.querySelector(".boot-splash p.muted")!.textContent).toBe("Opening your qUELVo…");
    await act(async () => {
      session.authState.value = "anon";
    });
    expect(host.querySelector(".login-screen")).not.toBeNull();
    await act(async () => {
      session.authState.value = "authed";
    });
    // The signed-in view's modules load on first sign-in; the splash stands in until they are in.
    await vi.waitFor(async () => {
      await act(async () => {});
      expect(host.querySelector("[data-app-shell]")).not.toBeNull();
      // Loading those modules the first time can take seconds on a busy machine.
    }, { timeout: 20_000, interval: 50 });
    expect(auth.startSession).toHaveBeenCalledOnce();
    act(() => render(null, host));
    expect(stop).toHaveBeenCalledOnce();
  }, 30_000);
});

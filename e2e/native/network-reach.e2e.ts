// What leaves the machine while the desktop starts: requests to the service and nothing else.
// The program runs behind a recording proxy; the theme's web-font hints must not reach their host.
import { afterAll, beforeAll, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { sleep, waitFor } from "./desktop";
import { startRecordingProxy, type RecordingProxy } from "./recordingProxy";
import { PROFILE_PORT, startSignedInApp } from "./signInState";

let service: RunningService;
let proxy: RecordingProxy;
const savedEnv = { ...process.env };

beforeAll(async () => {
  service = await startLocalService({ port: PROFILE_PORT });
  proxy = await startRecordingProxy((host, port) => host.endsWith(".localhost") && port === PROFILE_PORT, PROFILE_PORT);
  // Every program this file starts (through the driver) inherits the proxy settings.
  Object.assign(process.env, proxy.env);
});

afterAll(async () => {
  for (const key of Object.keys(proxy?.env ?? {})) {
    if (savedEnv[key] === undefined) delete process.env[key];
    else process.env[key] = savedEnv[key];
  }
  await proxy?.close();
  await service?.stop();
});

test("a signed-in start reaches the service only; the web-font hosts are never contacted", async () => {
  const app = await startSignedInApp(service);
  try {
    // The theme has been applied with the local font stacks.
    expect(await app.execute("return document.documentElement.style.getPropertyValue('--font-sans')")).toContain("system-ui");
    // The program's requests go through the proxy: one the page makes after the hints is seen.
    await app.executeAsync(
      `const done = arguments[0];
       fetch("http://m.localhost:${PROFILE_PORT}/api/mobile/orgs?probe=after-hints").then(() => done(), () => done());`,
    );
    await waitFor(() => proxy.seen.some((s) => s.target === `m.localhost:${PROFILE_PORT}`), "the page's requests at the proxy");
    // Hints are acted on at once; give a loaded machine time to show one.
    await sleep(3_000);
    const elsewhere = proxy.seen.filter((s) => !(s.target.endsWith(`.localhost:${PROFILE_PORT}`)));
    expect(elsewhere).toEqual([]);
  } finally {
    await app.close();
  }
});

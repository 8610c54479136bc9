// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";

const me = vi.hoisted(() => {
  class ApiError extends Error {
    constructor(readonly status: number) {
      super(`api ${status}`);
    }
  }
  return { reply: null as unknown, fail: null as null | number | "network", ApiError };
});
vi.mock("./api", () => ({
  ApiError: me.ApiError,
  apiGetJson: vi.fn(async () => {
    if (me.fail === "network") throw new TypeError("Failed to fetch");
    if (me.fail !== null) throw new me.ApiError(me.fail);
    return me.reply;
  }),
}));

import { activeOrgId, chooseActiveOrg, loadOrgs, orgList, orgQuery, setActiveOrg, switchOrg } from "./orgs";
import type { Organization } from "./records";

const org = (id: string, has_pod: boolean): Organization => ({ id, name: id.toUpperCase(), has_pod });
const A = org("a", false);
const B = org("b", true);
const C = org("c", true);

describe("choice of the active organisation", () => {
  it.each([
    ["stored id with a pod stays, whatever the server says", [A, B, C], "c", "a", "c"],
    ["stored id without a pod gives way to the first with a pod", [A, B, C], "a", "a", "b"],
    ["stored id not in the list gives way to the first with a pod", [A, C], "zz", undefined, "c"],
    ["no pod anywhere: the server's choice, even outside the list", [A], "a", "elsewhere", "elsewhere"],
    ["no pod and no server choice: the first organisation", [A, org("d", false)], null, "", "a"],
    ["empty list and no server choice: no choice", [], "kept", undefined, null],
    ["empty list with a server choice", [], null, "s1", "s1"],
  ])("%s", (_name, orgs, stored, server, expected) => {
    expect(chooseActiveOrg(orgs, stored, server)).toBe(expected);
  });
});

describe("organisation state", () => {
  beforeEach(() => {
    localStorage.clear();
    me.fail = null;
    orgList.value = [];
    activeOrgId.value = "";
  });

  it("loads the list and stores the chosen organisation", async () => {
    localStorage.setItem("quelvo.active.org", "a");
    me.reply = { orgs: [A, B], active_org: "a" };
    await loadOrgs();
    expect(orgList.value).toEqual([A, B]);
    expect(activeOrgId.value).toBe("b");
    expect(localStorage.getItem("quelvo.active.org")).toBe("b");
  });

  it("leaves the stored organisation alone when nothing can be chosen", async () => {
    localStorage.setItem("quelvo.active.org", "kept");
    activeOrgId.value = "kept";
    me.reply = {};
    await loadOrgs();
    expect(orgList.value).toEqual([]);
    expect(localStorage.getItem("quelvo.active.org")).toBe("kept");
    expect(activeOrgId.value).toBe("kept");
  });

  it("reads odd entries into organisations and skips what is not one", async () => {
    me.reply = { orgs: [null, 7, { id: 5, name: null, has_pod: "true" }, B], active_org: ["x"] };
    await expect(loadOrgs()).resolves.toBe("loaded");
    expect(orgList.value).toEqual([{ id: "5", name: "", has_pod: false }, B]);
    expect(activeOrgId.value).toBe("b");
  });

  it.each([
    [500, "failed"],
    ["network", "failed"],
    [401, "unauthorized"],
  ] as const)("swallows a failed load (%s), keeps what it had and says %s", async (failure, outcome) => {
    orgList.value = [A];
    activeOrgId.value = "a";
    me.fail = failure;
    await expect(loadOrgs()).resolves.toBe(outcome);
    expect(orgList.value).toEqual([A]);
    expect(activeOrgId.value).toBe("a");
  });

  it("stores a non-empty id and removes the key for an empty one", () => {
    setActiveOrg("x");
    expect(localStorage.getItem("quelvo.active.org")).toBe("x");
    setActiveOrg("");
    expect(localStorage.getItem("quelvo.active.org")).toBeNull();
    expect(activeOrgId.value).toBe("");
  });

  it("switches by storing the new id and reloading, but not to the active or an empty id", () => {
    setActiveOrg("a");
    const reload = vi.fn();
    switchOrg("a", reload);
    switchOrg("", reload);
    expect(reload).not.toHaveBeenCalled();
    switchOrg("b", reload);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem("quelvo.active.org")).toBe("b");
  });

  it("builds the org query from the stored id, encoded", () => {
    expect(orgQuery()).toBe("");
    localStorage.setItem("quelvo.active.org", "a&b c");
    expect(orgQuery()).toBe("&org=a%26b%20c");
  });
});

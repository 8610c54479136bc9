/**
 * "The newest request wins": each `begin()` hands out a check that stays true
 * only until the next `begin()` (or `drop()`), so a reply that arrives after a
 * newer request started, or after the caller gave up, is recognised and dropped.
 *
 *   const latest = latestOnly();
 *   async function load() {
 *     const current = latest.begin();
 *     const reply = await fetchSomething();
 *     if (current()) store.value = reply;
 *   }
 */

export interface LatestOnly {
  /** Starts a new request; the returned check is true while it is still the newest. */
  begin(): () => boolean;
  /** Makes every request begun so far stale, without starting a new one. */
  drop(): void;
}

export function latestOnly(): LatestOnly {
  let newest = 0;
  return {
    begin() {
      const mine = ++newest;
      return () => mine === newest;
    },
    drop() {
      newest++;
    },
  };
}

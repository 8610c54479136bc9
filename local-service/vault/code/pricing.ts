// Monthly price of a plan in euro cents for the Atlas pricing tiers.
export type Tier = "starter" | "team" | "enterprise";

export function monthlyPrice(tier: Tier, seats: number): number | null {
  switch (tier) {
    case "starter":
      return seats <= 3 ? 0 : null;
    case "team":
      return seats * 1200;
    case "enterprise":
      return null; // priced per contract
  }
}

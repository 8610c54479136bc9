import { createHash, randomBytes } from "node:crypto";

export function base64url(bytes: Buffer): string {
  return bytes.toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** base64url(SHA-256(verifier)): the S256 code challenge of a verifier. */
export function s256Challenge(verifier: string): string {
  return base64url(createHash("sha256").update(verifier, "utf8").digest());
}

export function randomToken(prefix: string, bytes = 32): string {
  return prefix + base64url(randomBytes(bytes));
}

const BASE64URL = /^[A-Za-z0-9_-]+$/;

/** A verifier per RFC 7636: 43 to 128 characters of the unreserved set. */
export function isValidVerifier(verifier: string): boolean {
  return verifier.length >= 43 && verifier.length <= 128 && /^[A-Za-z0-9._~-]+$/.test(verifier);
}

export function isValidS256Challenge(challenge: string): boolean {
  return challenge.length === 43 && BASE64URL.test(challenge);
}

/** The value part of the session cookie as the service sets it. */
export function sessionCookieValue(id: string): string {
  return encodeURIComponent(id);
}

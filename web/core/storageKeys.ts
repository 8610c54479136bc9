/**
 * Browser-storage keys read by more than one client-core module.
 */

/** The API base pinned by the hosted page's start-up script or by a pasted token's base. */
export const API_BASE_KEY = "quelvo.api.base";
/** Id of the active organisation; sent as "X-Quelvo-Active-Org" on every API request. */
export const ACTIVE_ORG_KEY = "quelvo.active.org";
/** Points sign-in and the refresh grant at another identity provider. */
export const IDP_SETTING_KEY = "quelvo.idp";

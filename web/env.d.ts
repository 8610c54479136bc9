/** Service hosts of the build profile, injected by the bundler. */
declare const __SERVICE_HOSTS__: {
  serviceDomain: string;
  appHost: string;
  mobileApiHost: string;
  consoleHost: string;
  scheme: "http" | "https";
  port: number;
};

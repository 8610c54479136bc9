/** Service hosts of the build profile, injected by the bundler. */
declare const __SERVICE_HOSTS__: import("./core/host").ServiceHosts;

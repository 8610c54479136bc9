import "./styles/base.css";
import { render } from "preact";
// Client state is created in this order as the modules load: appearance, secure store and
// refresh base, API base, organisations and auth state, login-screen state, router.
import "./shell/theme";
import "./core/tokens";
import "./core/api";
import "./core/orgs";
import "./core/session";
import "./core/loginState";
import "./core/router";
import { AppRoot } from "./shell/AppRoot";

const root = document.getElementById("app");
if (root) render(<AppRoot />, root);

// Runs before each native suite file: every file starts with an empty stub-browser log, so URLs
// opened by one suite never show up in another.
import { beforeAll } from "vitest";
import { resetOpenedUrls } from "./desktop";

beforeAll(() => resetOpenedUrls());

/** Highlighting language per file extension; extensions not listed have none. */
export const CodeLanguages: Readonly<Record<string, string>> = {
  ts: "typescript", tsx: "typescript",
  js: "javascript", jsx: "javascript", mjs: "javascript", cjs: "javascript",
  go: "go", rs: "rust", py: "python", rb: "ruby", java: "java",
  c: "c", h: "c", cpp: "cpp", cc: "cpp", cs: "csharp", php: "php", swift: "swift", kt: "kotlin",
  sh: "bash", bash: "bash", zsh: "bash",
  json: "json", yaml: "yaml", yml: "yaml", toml: "ini", ini: "ini",
  css: "css", scss: "scss", sql: "sql", xml: "xml", html: "xml",
  txt: "plaintext", log: "plaintext",
};

export function languageFor(ext: string): string | undefined {
  return Object.hasOwn(CodeLanguages, ext) ? CodeLanguages[ext] : undefined;
}

/** Above this size, or with NUL bytes, text is not run through automatic language detection. */
export const AUTO_DETECT_LIMIT = 256 * 1024;

export function mayAutoDetect(text: string): boolean {
  return text.length <= AUTO_DETECT_LIMIT && !text.includes("\u0000");
}

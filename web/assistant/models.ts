import { signal } from "@preact/signals";
import { apiGetJson } from "../core/api";
import { EndpointTable } from "../core/endpoints";
import { mapLoaded, settle, type Loaded } from "../core/loaded";
import { readStored, writeStored } from "./storage";

/** One model of the service's registry. */
export interface ModelEntry {
  id: string;
  name: string;
  provider?: string;
  default?: boolean;
  note?: string;
  context?: string;
}

export type ContextSize = "1M" | "200K" | "128K" | "64K" | "32K" | "";

export interface ModelCapabilities {
  tools: boolean;
  vision?: true;
  ctx: ContextSize;
  onDevice: boolean;
}

const selectedModelKey = "quelvo.ask.llm";

/** The chosen model for the whole application; empty when none. */
export const selectedModelId = signal<string>(readStored(selectedModelKey) ?? "");

export function selectModel(id: string): void {
  selectedModelId.value = id;
  writeStored(selectedModelKey, id);
}

function isModelEntry(value: unknown): value is ModelEntry {
  return typeof value === "object" && value !== null && typeof (value as ModelEntry).id === "string";
}

/** Picks the usable entries out of a registry reply. */
export function modelsFromReply(reply: unknown): ModelEntry[] {
  const llms = (reply as { llms?: unknown } | null)?.llms;
  if (!Array.isArray(llms)) return [];
  return llms.filter(isModelEntry).map((m) => ({ ...m, name: typeof m.name === "string" ? m.name : m.id }));
}

/** The service's model registry; every view that lists models reads it through here. */
export async function fetchModels(getJson: (path: string) => Promise<unknown> = apiGetJson): Promise<Loaded<ModelEntry[]>> {
  return mapLoaded(await settle(() => getJson(EndpointTable.llmRegistry)), modelsFromReply);
}

function normalise(text: unknown): string {
  return typeof text === "string" ? text.trim().toLowerCase() : "";
}

export function isOnDeviceModel(model: ModelEntry): boolean {
  return model.id === "quelvo-handler" || normalise(model.provider) === "quelvo";
}

const chatOnlyProviders = new Set(["quelvo", "handler", "on-device", "ondevice", "google-gemini", "gemini", "google", "ollama"]);

const visionPatterns = [
  /(vision|llava|bakllava|-vl\b|\bvl-)/,
  /(gpt-4o|gpt-4\.1|gpt-4-turbo|o1|o3|o4)/,
  /(claude-3|claude-4|claude 3|claude 4|sonnet|opus|haiku)/,
];

const contextRules: Array<[RegExp, ContextSize]> = [
  [/(gemini-1\.5|gemini-2|gemini 1\.5|gemini 2)/, "1M"],
  [/(claude-3|claude-4|sonnet|opus|haiku|claude 3|claude 4)/, "200K"],
  [/(gpt-4o|gpt-4\.1|gpt-4-turbo|o1|o3|o4|128k)/, "128K"],
  [/(gpt-4\b|32k)/, "32K"],
  [/(deepseek|qwen|llama-3|mixtral|64k)/, "64K"],
];

/** What a model is taken to be able to do, derived from its name and provider. */
export function modelCapabilities(model: ModelEntry): ModelCapabilities {
  const onDevice = isOnDeviceModel(model);
  if (onDevice) return { tools: false, ctx: "", onDevice };
  const n = normalise(model.name);
  const p = normalise(model.provider);
  const tools = !(chatOnlyProviders.has(p) || p.includes("gemini") || p.includes("ollama"));
  const caps: ModelCapabilities = { tools, ctx: "", onDevice };
  if (visionPatterns.some((re) => re.test(n)) || p.includes("gemini") || n.includes("gemini")) caps.vision = true;
  const rule = contextRules.find(([re]) => re.test(n));
  caps.ctx = rule ? rule[1] : p.includes("gemini") ? "1M" : "";
  return caps;
}

const providerLabels: Record<string, string> = {
  anthropic: "Anthropic",
  openai: "OpenAI",
  "google-gemini": "Gemini",
  gemini: "Gemini",
  mistral: "Mistral",
  cohere: "Cohere",
  "xai-grok": "xAI",
  deepseek: "DeepSeek",
  groq: "Groq",
  together: "Together",
  fireworks: "Fireworks",
  perplexity: "Perplexity",
  openrouter: "OpenRouter",
  vllm: "vLLM",
  "lm-studio": "LM Studio",
  tgi: "TGI",
  ollama: "Ollama",
  custom: "Self-hosted",
};

export function providerLabel(model: ModelEntry): string {
  if (isOnDeviceModel(model)) return "On-device";
  const known = providerLabels[normalise(model.provider)];
  if (known) return known;
  return typeof model.provider === "string" && model.provider !== "" ? model.provider : "Model";
}

/**
 * The model the views treat as current: the chosen one when listed, else the first listed.
 */
export function currentModel(models: ModelEntry[], chosenId: string): ModelEntry | undefined {
  return models.find((m) => m.id === chosenId) ?? models[0];
}

/**
 * The id to select once the registry has answered, or null to keep the choice. A stored
 * id the registry no longer lists is replaced, so the question never names a missing model.
 */
export function modelToSelect(models: ModelEntry[], chosenId: string): string | null {
  if (models.length === 0) return null;
  if (chosenId !== "" && models.some((m) => m.id === chosenId)) return null;
  return (models.find((m) => m.default === true) ?? models[0]).id;
}

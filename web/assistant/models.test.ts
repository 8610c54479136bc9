import { describe, expect, it } from "vitest";
import { modelCapabilities, modelToSelect, providerLabel, type ModelEntry } from "./models";
import registry from "./fixtures/llm-registry.json";

const models = registry.llms as ModelEntry[];
const byId = (id: string) => models.find((m) => m.id === id)!;

describe("model capabilities and provider labels over a registry", () => {
  it.each([
    // id, tools, vision, ctx, onDevice, label
    ["quelvo-handler", false, undefined, "", true, "On-device"],
    ["gemma-google", false, undefined, "", false, " Google "],
    ["claude-35-sonnet", true, true, "200K", false, "Anthropic"],
    ["gpt-4", true, undefined, "32K", false, "OpenAI"],
    ["gpt-4o-mini", true, true, "128K", false, "OpenAI"],
    ["gemini-2-flash-or", true, true, "1M", false, "OpenRouter"],
    ["qwen-vllm", true, undefined, "64K", false, "vLLM"],
    ["acme-plain", true, undefined, "", false, "Acme Labs"],
    ["no-provider", true, undefined, "", false, "Model"],
    ["gemini-provider", false, true, "1M", false, "Gemini"],
    ["llava-ollama", false, true, "", false, "Ollama"],
    ["local-quelvo", false, undefined, "", true, "On-device"],
  ] as const)("%s", (id, tools, vision, ctx, onDevice, label) => {
    const model = byId(id);
    const caps = modelCapabilities(model);
    expect(caps).toEqual(vision ? { tools, vision, ctx, onDevice } : { tools, ctx, onDevice });
    expect("vision" in caps && caps.vision === undefined).toBe(false);
    expect(providerLabel(model)).toBe(label);
  });

  it("selects the default, else the first model, when nothing listed is chosen", () => {
    expect(modelToSelect(models, "")).toBe("claude-35-sonnet");
    expect(modelToSelect(models, "removed-model")).toBe("claude-35-sonnet");
    expect(modelToSelect(models, "gpt-4")).toBeNull();
    expect(modelToSelect([byId("gpt-4"), byId("qwen-vllm")], "gone")).toBe("gpt-4");
    expect(modelToSelect([], "anything")).toBeNull();
  });
});

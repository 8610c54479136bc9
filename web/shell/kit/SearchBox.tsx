/** A search field of the kit (`w3-search`): magnifier, the input, and a clear button while it holds text. */
import { Icon } from "../icons";

export interface SearchBoxProps {
  value: string;
  onInput: (value: string) => void;
  placeholder: string;
  label: string;
  class?: string;
}

export function SearchBox({ value, onInput, placeholder, label, class: extraClass }: SearchBoxProps) {
  return (
    <label class={extraClass ? `w3-search ${extraClass}` : "w3-search"}>
      <Icon name="search" size={15} glow={false} />
      <input class="w3-input" placeholder={placeholder} aria-label={label} value={value} onInput={(e) => onInput(e.currentTarget.value)} />
      {value !== "" && (
        <button type="button" class="w3-clear" aria-label={`Clear ${label.toLowerCase()}`} onClick={() => onInput("")}>
          <Icon name="x" size={13} glow={false} />
        </button>
      )}
    </label>
  );
}

// The event log on the right of the page: newest entry first, a bounded
// number of entries, and bursts of the same event (a window being dragged
// larger sends dozens of resizes) folded into one line.

export interface LogEntry {
  what: string;
  detail: string;
  error: boolean;
  time: number;
}

export interface LogOptions {
  /** Merge with the newest entry when it has the same `what` and is this recent (ms). */
  foldWithin?: number;
  error?: boolean;
}

const maxEntries = 200;

export class EventLog {
  readonly #list: HTMLOListElement;
  readonly #entries: LogEntry[] = [];
  readonly #onChange: () => void;

  constructor(list: HTMLOListElement, onChange: () => void) {
    this.#list = list;
    this.#onChange = onChange;
  }

  /** Entries, oldest first. */
  get entries(): readonly LogEntry[] {
    return this.#entries;
  }

  add(what: string, detail = '', options: LogOptions = {}): void {
    const now = Date.now();
    const newest = this.#entries[this.#entries.length - 1];
    const error = options.error ?? false;
    if (newest && options.foldWithin !== undefined && newest.what === what && now - newest.time <= options.foldWithin) {
      newest.detail = detail;
      newest.time = now;
      this.#list.firstElementChild?.replaceWith(this.#render(newest));
    } else {
      const entry = { what, detail, error, time: now };
      this.#entries.push(entry);
      this.#list.prepend(this.#render(entry));
      if (this.#entries.length > maxEntries) {
        this.#entries.shift();
        this.#list.lastElementChild?.remove();
      }
    }
    this.#onChange();
  }

  clear(): void {
    this.#entries.length = 0;
    this.#list.replaceChildren();
    this.#onChange();
  }

  #render(entry: LogEntry): HTMLLIElement {
    const item = document.createElement('li');
    if (entry.error) item.className = 'error';
    const time = document.createElement('time');
    time.textContent = new Date(entry.time).toLocaleTimeString([], { hour12: false });
    const body = document.createElement('div');
    const what = document.createElement('span');
    what.className = 'what';
    what.textContent = entry.what;
    body.append(what);
    if (entry.detail) {
      const detail = document.createElement('span');
      detail.className = 'detail';
      detail.textContent = entry.detail;
      body.append(detail);
    }
    item.append(time, body);
    return item;
  }
}

/** The text of an error value: bridge errors are strings, other failures Errors. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return JSON.stringify(error);
}

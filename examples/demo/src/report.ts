// Tells the server that serves this page what the page shows, so that a
// script driving the wrapper can check it without looking at pixels.
//
// - Once everything has been read and set up, a GET to /loaded carries the
//   facts read through the bridge (scripts/run.sh prints them and takes its
//   screenshot after it).
// - Only when the page's <html> element names a report address
//   (data-report-url, set by the end-to-end test), every later change of the
//   page's state is POSTed there as JSON.

export interface Fact {
  what: string;
  ok?: unknown;
  error?: string;
}

export class Reporter<State> {
  readonly #url: string | undefined;
  readonly #snapshot: () => State;
  #scheduled = false;

  constructor(snapshot: () => State) {
    this.#url = document.documentElement.dataset['reportUrl'];
    this.#snapshot = snapshot;
  }

  /** Sends the state soon; several changes in a row make one report. */
  changed(): void {
    if (this.#url === undefined || this.#scheduled) return;
    this.#scheduled = true;
    setTimeout(() => {
      this.#scheduled = false;
      this.#post();
    }, 50);
  }

  /** Says that the page is ready, after the next paint. */
  loaded(facts: Fact[]): void {
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        fetch('/loaded?results=' + encodeURIComponent(JSON.stringify(facts)), { cache: 'no-store' }).catch(() => {});
        this.changed();
      }),
    );
  }

  #post(): void {
    if (this.#url === undefined) return;
    fetch(this.#url, { method: 'POST', body: JSON.stringify({ demo: this.#snapshot() }), keepalive: true }).catch(
      () => {},
    );
  }
}

// Long parts of the markup that change seldom: the rows of the record list. A template
// writes such a part as an empty element that carries `data-fragment` with the part's
// number and hands the part's markup to this registry. The drawing fills that element
// only when the page does not already show that very part, so thousands of unchanged
// rows are neither parsed, compared nor laid out again when the page is drawn for some
// other reason (a notice, a dialog, an operator change).

// Per owner (a list reply, which loaders replace whole and nobody changes afterwards, so
// its identity stands for its contents) and variant: the part's number and markup.
const held = new WeakMap();
let last_number = 0;

// The parts written since the last drawing took them: number -> markup.
let written = new Map();

// An empty `tag` element standing for the markup `build()` makes of `owner` in
// `variant`. The markup is built once per owner and variant and kept as long as the
// owner lives; a new owner is a new part.
export function fragment_element(tag, owner, variant, build) {
  let variants = held.get(owner);
  if (!variants) {
    variants = new Map();
    held.set(owner, variants);
  }
  let part = variants.get(variant);
  if (!part) {
    last_number += 1;
    part = { number: last_number, markup: build() };
    variants.set(variant, part);
  }
  written.set(part.number, part.markup);
  return `<${tag} data-fragment="${part.number}"></${tag}>`;
}

// The parts written since the last call, number -> markup; the drawing takes them.
export function take_fragments() {
  const parts = written;
  written = new Map();
  return parts;
}

// `html` with every fragment element filled from `parts` (by default the parts written
// so far): the complete text of the screen, as an empty root takes it and as tests read it.
export function complete_markup(html, parts = written) {
  return html.replace(/<([a-z]+) data-fragment="(\d+)"><\/\1>/g, (whole, tag, number) =>
    parts.has(Number(number)) ? `<${tag} data-fragment="${number}">${parts.get(Number(number))}</${tag}>` : whole,
  );
}

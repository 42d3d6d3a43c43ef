// Local calendar texts: today's date and month as the page writes them, and the display
// form of a stored date. All of them read the local clock of the machine, never UTC.

// A number written with at least `width` digits, zeros in front.
function padded(number, width) {
  return String(number).padStart(width, "0");
}

// The month of `now` as YYYY-MM (2024-05).
export function current_month_text(now = new Date()) {
  return `${padded(now.getFullYear(), 4)}-${padded(now.getMonth() + 1, 2)}`;
}

// The date of `now` as the full year, a hyphen, the month and the day, each of the last
// two with two digits (2024-05-10).
export function today_text(now = new Date()) {
  return `${now.getFullYear()}-${padded(now.getMonth() + 1, 2)}-${padded(now.getDate(), 2)}`;
}

// A stored date for display: every hyphen becomes a slash (2024-05-01 -> 2024/05/01).
export function format_display_date(text) {
  return String(text ?? "").replaceAll("-", "/");
}

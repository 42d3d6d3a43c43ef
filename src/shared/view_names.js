// The views of the main shell: the entries of the navigation bar, in their order, and
// the label shown above each view. Every view id the page knows is a
// key of VIEW_TITLES.

// The navigation bar, drawn left to right in this order.
export const NAV_ITEMS = Object.freeze([
  Object.freeze({ view: "home", label: "ホーム" }),
  Object.freeze({ view: "records", label: "記録一覧" }),
  Object.freeze({ view: "record-new", label: "新規記録" }),
  Object.freeze({ view: "users", label: "利用者一覧" }),
  Object.freeze({ view: "csv", label: "CSV出力" }),
  Object.freeze({ view: "settings", label: "管理・設定" }),
]);

// View id -> the label above the view.
export const VIEW_TITLES = Object.freeze({
  home: "ホーム",
  records: "支援記録一覧",
  "record-new": "支援記録登録",
  "record-edit": "支援記録編集",
  users: "利用者一覧",
  "user-new": "利用者登録",
  "user-edit": "利用者編集",
  csv: "CSV出力",
  settings: "管理・設定",
  security: "パスワードと自動ロック",
  backup: "バックアップと復元",
  audit: "操作履歴",
  staff: "職員管理",
  "staff-new": "職員登録",
  "staff-edit": "職員編集",
  "test-menu": "試作用メニュー",
});

// The views of staff management; leaving them reloads the staff lists.
export const STAFF_VIEWS = Object.freeze(["staff", "staff-new", "staff-edit"]);

// True when `view` is one of the views of VIEW_TITLES.
export function is_known_view(view) {
  return typeof view === "string" && Object.hasOwn(VIEW_TITLES, view);
}

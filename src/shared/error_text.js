// The texts the page shows for a failed command. The page never looks at an error's
// code: a command's error object shows its own message, anything else a fixed text.

// Shown for a failure that carries no message of its own, a bare text among them.
export const GENERIC_FAILURE_TEXT =
  "保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";

// The fixed texts of the three reads and writes whose failures are always told in the
// same words as the back end's own failure of that command.
export const APP_INFO_FAILURE_TEXT = "アプリ情報を確認できませんでした。アプリを再起動してください。";
export const NOTICE_ACK_FAILURE_TEXT = "確認状態を保存できませんでした。もう一度お試しください。";
export const DB_INIT_FAILURE_TEXT =
  "データの初期設定に失敗しました。アプリを再起動してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";

// The text for a failed call: the failure's own `message` when it is a record with a
// text member of that name (every command's error object, and the environment's
// exceptions), else the generic failure text.
export function error_message_of(failure) {
  if (failure !== null && typeof failure === "object" && typeof failure.message === "string") {
    return failure.message;
  }
  return GENERIC_FAILURE_TEXT;
}

// True when `failure` is no answer of the back end: the bridge's own failure of the
// transport (a reply lost on its way, a bridge missing) or an exception of the page's
// environment, an Error either way. The back end answers a command it failed with its
// error value, never an Error; after a failure of this kind whether the command was
// carried out is unknown.
export function reply_lost(failure) {
  return failure instanceof Error;
}

// The narrower rule of the three fixed-text callers: an exception of the page's own
// environment shows its message; a command's error object and a bare text alike show
// `fixed_text`, whatever they said.
export function fixed_failure_text(failure, fixed_text) {
  if (reply_lost(failure) && typeof failure.message === "string") return failure.message;
  return fixed_text;
}

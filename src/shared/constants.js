// Fixed names and texts of the product that several screens share: the product's name
// and title, the version the page falls back to while it holds no application
// information, and the prefix of the one key the page keeps in browser storage.

// The heading of every screen.
export const PRODUCT_NAME = "トルバネル";

// The version shown, and used in the setup-guide key, while no application
// information has been read.
export const APP_VERSION = "1.0.0";

// Product name and version, as the badge of the information panel shows them.
export const PRODUCT_TITLE = `${PRODUCT_NAME} ${APP_VERSION}`;

// The setup-guide key is this prefix followed by the application version.
export const SETUP_GUIDE_KEY_PREFIX = "torva-nelis-quamo-setup-guide:";

// The notice band under the header of every frame.
export const PRIVACY_NOTICE_TEXT = "個人情報は事業所の管理ルールに従って取り扱ってください。";

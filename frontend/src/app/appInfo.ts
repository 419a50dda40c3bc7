export const PRODUCT_NAME = 'Quillmere';
export const APP_VERSION = '0.1.86';

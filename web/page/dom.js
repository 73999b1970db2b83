// The page's elements by id, and the words of an error.
export const $ = (id) => document.getElementById(id);

export function reason(e) {
  return String((e && (e.message || e.name)) || e || 'unknown');
}

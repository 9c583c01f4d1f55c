# bash pdf-words.sh PDF < TEXT: exits 0 when the words that pdftotext reads
# from PDF are the words of TEXT (UTF-8), in order; spacing, line and page
# breaks aside. Otherwise shows how they differ and exits 1.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: pdf-words.sh PDF < TEXT" >&2; exit 2; }
words() { LC_ALL=C tr -s '[:space:]' '\n' | sed '/^$/d'; }
got=$(pdftotext -layout -enc UTF-8 "$1" - | words) || { echo "pdftotext cannot read $1" >&2; exit 1; }
want=$(words)
[ -n "$want" ] || { echo "pdf-words.sh: no text to compare with" >&2; exit 2; }
diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") >&2 || { echo "the words of $1 are not the text's" >&2; exit 1; }

# Prints every #include of the files it reads, read as GCC and Clang read it
# in C++20: a UTF-8 byte-order mark that starts a file skipped; a line ended by
# LF, CR LF or a CR alone; backslash-newlines joined; a comment taken as one
# blank, also where it runs over lines (a "#" after it is first on its line
# only when nothing but blanks and comments came before; it may split a
# directive); string, character and raw string literals skipped; "#" or "%:"
# first on its line. It reads an include in every branch of #if alike, even
# #if 0, and does not read trigraphs, which C++20 does not have. One line per
# include, fields separated by tabs:
#   FILE  LINE  "  NAME     #include "NAME"
#   FILE  LINE  <  NAME     #include <NAME>
#   FILE  LINE  ?  TEXT     a directive whose file the reader cannot name
#                           (a computed name, #include_next, #import...)
# LINE is the line of the "#" (or "%:"). It reads bytes: run it in the C locale.
#   LC_ALL=C awk -f scripts/includes.awk FILE...

BEGIN {
  blank = "^[ \t\f\v]+"
  ident = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_"
  # What ends a string or character literal, or escapes in it.
  dq_stop = "[\"\\\\]"
  sq_stop = "['\\\\]"
  bom = "\357\273\277"
}

FNR == 1 {
  finish()
  path = FILENAME
  lno = 0
  raw_end = ""
  if (substr($0, 1, 3) == bom) $0 = substr($0, 4)
}

{
  sub(/\r$/, "")
  # A CR alone ends a line too; awk splits records at LF only.
  n = split($0, part, "\r")
  if (!n) {
    n = 1
    part[1] = ""
  }
  for (k = 1; k <= n; k++) take(part[k])
}

END {
  finish()
}

# Takes the next line of the file. It joins the lines before it while they end
# in a backslash or inside a block comment, and reads the whole once complete.
function take(text) {
  lno++
  if (!pending) {
    logical = ""
    nseg = 0
    raw_at_start = raw_end
  }
  seg_pos[++nseg] = length(logical) + 1
  seg_line[nseg] = lno
  # A backslash ending a line joins the next one, also with blanks after it.
  if (match(text, /\\[ \t\f\v]*$/)) {
    logical = logical substr(text, 1, RSTART - 1)
    pending = 1
    return
  }
  logical = logical text
  # A block comment left open stays open until a "*/" comes; the lines
  # wholly inside it are dropped, so a long one costs no more than its length.
  if (open_from && !index(substr(logical, open_from), "*/")) {
    logical = substr(logical, 1, open_from - 1)
    while (seg_pos[nseg] >= open_from) nseg--
    return
  }
  raw_end = raw_at_start
  out = ""
  if (read_line(logical)) {
    # The newline is inside the comment; it keeps a "*" and a "/" apart.
    logical = logical "\n"
    open_from = length(logical) + 1
    pending = 1
    return
  }
  printf "%s", out
  pending = 0
  open_from = 0
}

# Reads what is left of a file: a last line ending in a backslash, or a
# comment never closed.
function finish() {
  if (pending) {
    raw_end = raw_at_start
    out = ""
    read_line(logical)
    printf "%s", out
  }
  pending = 0
  open_from = 0
}

# Keeps the report of a directive whose "#" is at position at of the line
# being read.
function emit(at, kind, text,    k) {
  k = nseg
  while (k > 1 && seg_pos[k] > at) k--
  out = out sprintf("%s\t%d\t%s\t%s\n", path, seg_line[k], kind, text)
}

# The identifier or number characters that end just before position p.
function word_before(s, p,    q) {
  q = p
  while (q > 1 && index(ident ".", substr(s, q - 1, 1))) q--
  return substr(s, q, p - q)
}

# Past blanks and comments from position i; sets in_comment when a block
# comment runs past the line.
function skip_blank(s, i,    rest, p) {
  for (;;) {
    rest = substr(s, i)
    if (match(rest, blank)) {
      i += RLENGTH
    } else if (substr(rest, 1, 2) == "/*") {
      p = index(substr(rest, 3), "*/")
      if (!p) {
        in_comment = 1
        return length(s) + 1
      }
      i += p + 3
    } else if (substr(rest, 1, 2) == "//") {
      return length(s) + 1
    } else {
      return i
    }
  }
}

# Past a "..." or '...' literal whose opening quote is at i; an unclosed one
# ends with the line, as GCC lexes it.
function skip_quoted(s, i, q,    k, rest) {
  k = i + 1
  for (;;) {
    rest = substr(s, k)
    if (!match(rest, q == "\"" ? dq_stop : sq_stop)) return length(s) + 1
    k += RSTART - 1
    if (substr(s, k, 1) == q) return k + 1
    k += 2
  }
}

# After the "#" or "%:" at position at, from position i: reports an include
# and returns where plain lexing goes on.
function directive(s, at, i,    name, rest, p, n) {
  i = skip_blank(s, i)
  rest = substr(s, i)
  if (!match(rest, /^[A-Za-z_][A-Za-z0-9_]*/)) return i
  name = substr(rest, 1, RLENGTH)
  if (name != "include" && name != "include_next" && name != "import") return i + RLENGTH
  if (name != "include") {
    emit(at, "?", "#" name ": the check reads only #include")
    return i + RLENGTH
  }
  i = skip_blank(s, i + RLENGTH)
  rest = substr(s, i)
  p = 0
  if (substr(rest, 1, 1) == "\"") p = index(substr(rest, 2), "\"")
  else if (substr(rest, 1, 1) == "<") p = index(substr(rest, 2), ">")
  if (p) {
    emit(at, substr(rest, 1, 1), substr(rest, 2, p - 1))
    return i + p + 1
  }
  n = rest
  sub(/[ \t\f\v]+$/, "", n)
  emit(at, "?", "#include " n ": a computed or unreadable name, to be given as \"...\" or <...>")
  return length(s) + 1
}

# Reads a line, its backslash-newlines joined; returns 1 when a block comment
# is open at its end, and then the line is to be read again with the next one.
function read_line(s,    i, n, first, rest, p, c, w, d) {
  n = length(s)
  i = 1
  first = 1
  in_comment = 0
  while (i <= n) {
    if (in_comment) {
      p = index(substr(s, i), "*/")
      if (!p) return 1
      i += p + 1
      in_comment = 0
      continue
    }
    if (raw_end != "") {
      p = index(substr(s, i), raw_end)
      if (!p) return 0
      i += p - 1 + length(raw_end)
      raw_end = ""
      first = 0
      continue
    }
    if (first) {
      i = skip_blank(s, i)
      if (i > n) return in_comment
      first = 0
      if (substr(s, i, 1) == "#") {
        i = directive(s, i, i + 1)
        continue
      }
      if (substr(s, i, 2) == "%:") {
        i = directive(s, i, i + 2)
        continue
      }
    }
    rest = substr(s, i)
    if (!match(rest, /[\/"']/)) return 0
    i += RSTART - 1
    c = substr(s, i, 1)
    if (c == "/") {
      c = substr(s, i + 1, 1)
      if (c == "/") return 0
      if (c == "*") {
        in_comment = 1
        i += 2
      } else {
        i++
      }
      continue
    }
    w = word_before(s, i)
    if (c == "\"") {
      if (w ~ /^(R|LR|uR|UR|u8R)$/) {
        # R"delim( ... )delim": the delimiter is at most 16 plain characters.
        p = index(substr(s, i + 1), "(")
        d = substr(s, i + 1, p - 1)
        if (p && p <= 17 && d !~ /[ ()\\\t\f\v\n"]/) {
          raw_end = ")" d "\""
          i += p + 1
          continue
        }
      }
      i = skip_quoted(s, i, c)
      continue
    }
    # A quote inside a number (1'000, 0x1'F'0) separates digits.
    if (w != "" && w !~ /^(L|u|U|u8)$/ &&
        (w ~ /^\.?[0-9]/ || substr(s, i - length(w) - 1, 1) == "'")) {
      i++
      continue
    }
    i = skip_quoted(s, i, c)
  }
  return in_comment
}

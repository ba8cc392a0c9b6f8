# Prints every #include of the files it reads, read as the preprocessor reads
# it: backslash-newlines joined, comments taken as blanks, string, character
# and raw string literals skipped, "#" or "%:" first on its line. One line per
# include, fields separated by tabs:
#   FILE  LINE  "  NAME     #include "NAME"
#   FILE  LINE  <  NAME     #include <NAME>
#   FILE  LINE  ?  TEXT     a directive whose file the reader cannot name
#                           (a computed name, #include_next, #import...)
# LINE is where the directive's line starts. A "#" on a line that begins inside
# a block comment counts as first on its line, as GCC reads it.
#   awk -f scripts/includes.awk FILE...

BEGIN {
  blank = "^[ \t\f\v]+"
  ident = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_"
  # What ends a string or character literal, or escapes in it.
  dq_stop = "[\"\\\\]"
  sq_stop = "['\\\\]"
}

FNR == 1 {
  if (NR > 1 && joined) read_line(logical, start, last_file)
  in_comment = 0
  raw_end = ""
  joined = 0
}

{
  sub(/\r$/, "")
  if (!joined) {
    logical = ""
    start = FNR
  }
  last_file = FILENAME
  # A backslash ending a line joins the next one, also with blanks after it.
  if (match($0, /\\[ \t\f\v]*$/)) {
    logical = logical substr($0, 1, RSTART - 1)
    joined = 1
    next
  }
  logical = logical $0
  joined = 0
  read_line(logical, start, FILENAME)
}

END {
  if (joined) read_line(logical, start, last_file)
}

function emit(path, line, kind, text) {
  printf "%s\t%d\t%s\t%s\n", path, line, kind, text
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

# After the "#" at position i: reports an include and returns where plain
# lexing goes on.
function directive(s, i, path, line,    name, rest, p, n) {
  i = skip_blank(s, i)
  rest = substr(s, i)
  if (!match(rest, /^[A-Za-z_][A-Za-z0-9_]*/)) return i
  name = substr(rest, 1, RLENGTH)
  if (name != "include" && name != "include_next" && name != "import") return i + RLENGTH
  if (name != "include") {
    emit(path, line, "?", "#" name ": the check reads only #include")
    return i + RLENGTH
  }
  i = skip_blank(s, i + RLENGTH)
  rest = substr(s, i)
  p = 0
  if (substr(rest, 1, 1) == "\"") p = index(substr(rest, 2), "\"")
  else if (substr(rest, 1, 1) == "<") p = index(substr(rest, 2), ">")
  if (p) {
    emit(path, line, substr(rest, 1, 1), substr(rest, 2, p - 1))
    return i + p + 1
  }
  n = rest
  sub(/[ \t\f\v]+$/, "", n)
  emit(path, line, "?", "#include " n ": a computed or unreadable name, to be given as \"...\" or <...>")
  return length(s) + 1
}

function read_line(s, line, path,    i, n, first, rest, p, c, w, d) {
  n = length(s)
  i = 1
  first = 1
  while (i <= n) {
    if (in_comment) {
      p = index(substr(s, i), "*/")
      if (!p) return
      i += p + 1
      in_comment = 0
      continue
    }
    if (raw_end != "") {
      p = index(substr(s, i), raw_end)
      if (!p) return
      i += p - 1 + length(raw_end)
      raw_end = ""
      first = 0
      continue
    }
    if (first) {
      i = skip_blank(s, i)
      if (i > n) return
      first = 0
      if (substr(s, i, 1) == "#") {
        i = directive(s, i + 1, path, line)
        continue
      }
      if (substr(s, i, 2) == "%:") {
        i = directive(s, i + 2, path, line)
        continue
      }
    }
    rest = substr(s, i)
    if (!match(rest, /[\/"']/)) return
    i += RSTART - 1
    c = substr(s, i, 1)
    if (c == "/") {
      c = substr(s, i + 1, 1)
      if (c == "/") return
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
        if (p && p <= 17 && d !~ /[ ()\\\t\f\v"]/) {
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
}

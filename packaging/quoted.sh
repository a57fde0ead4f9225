# quoted TEXT: TEXT in single quotes as the programs write a name or a
# setting, so that a message stays one line and cannot drive a terminal or
# reorder what follows it: a line break, tab and return as \n, \t and \r;
# every other C0 control, DEL and every byte that is not part of UTF-8 as
# \xNN, byte by byte; every C1 control and bidirectional control (U+061C,
# U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as \uNNNN. Byte by byte
# whatever the locale: it reads the bytes through od. POSIX sh, for ./demo
# and the installed launcher alike.
quoted() {
  printf '%s' "$1" | od -An -v -tx1 | LC_ALL=C awk '
    BEGIN { for (v = 0; v < 256; v++) value[sprintf("%02x", v)] = v }
    { for (f = 1; f <= NF; f++) b[n++] = value[$f] }
    END {
      s = "\047"
      for (i = 0; i < n;) {
        c = b[i]
        if (c == 10) { s = s "\\n"; i++; continue }
        if (c == 9) { s = s "\\t"; i++; continue }
        if (c == 13) { s = s "\\r"; i++; continue }
        if (c < 32 || c == 127) { s = s sprintf("\\x%02x", c); i++; continue }
        if (c < 128) { s = s sprintf("%c", c); i++; continue }
        # A UTF-8 sequence: its length and the range of its second byte,
        # so that overlong forms, surrogates and past U+10FFFF are refused.
        len = 0
        if (c >= 194 && c <= 223) { len = 2; lo = 128; hi = 191 }
        if (c >= 224 && c <= 239) { len = 3; lo = c == 224 ? 160 : 128; hi = c == 237 ? 159 : 191 }
        if (c >= 240 && c <= 244) { len = 4; lo = c == 240 ? 144 : 128; hi = c == 244 ? 143 : 191 }
        whole = len > 0 && i + len <= n && b[i + 1] >= lo && b[i + 1] <= hi
        for (k = 2; whole && k < len; k++) whole = b[i + k] >= 128 && b[i + k] <= 191
        if (!whole) { s = s sprintf("\\x%02x", c); i++; continue }
        u = c % (len == 2 ? 32 : len == 3 ? 16 : 8)
        for (k = 1; k < len; k++) u = u * 64 + b[i + k] - 128
        hidden = u <= 159 || u == 1564 || u == 8206 || u == 8207 || (u >= 8234 && u <= 8238) || (u >= 8294 && u <= 8297)
        if (hidden) s = s sprintf("\\u%04x", u)
        else for (k = 0; k < len; k++) s = s sprintf("%c", b[i + k])
        i += len
      }
      print s "\047"
    }'
}

# The figures' arithmetic that every benchmark script shares; sourced.
#
#   median      the median of the numbers on standard input (separated by blanks or lines)
#   calc F EXPR EXPR computed by awk and printed with the printf format F

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

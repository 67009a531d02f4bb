# SPDX-License-Identifier: MIT
# The benchmarks run once, briefly, so they keep building and running; the
# figures are not looked at (timings are never asserted). Only the table's
# parts are checked: a part missing means a benchmark stopped registering.
set -euo pipefail
need cmake g++ libgtest-dev libgmock-dev libpng-dev libbenchmark-dev libmuparser-dev
dir=$CALVIX_TOP/build
build "$dir" -DCALVIX_TESTS=ON
out=$("$dir/bin/calvix_bench" --smoke 2>/dev/null)
for part in '| f1 `1+2` |' '| f6 ' '| bad2 ' 'The exports'"'"' lock' '| 10000 |' '| get-property (NumValue)' '| set-property (StrInput)' \
  '| get-property, compiled program, `x = `' \
  '| private / EXPRES |' '| threads |' '| 8 |' '| load 10000 controls |'; do
  if ! grep -qF -- "$part" <<<"$out"; then
    echo "60-bench-smoke: the table has no '$part'" >&2
    echo "$out" >&2
    exit 1
  fi
done
# A dash in a row means one of its benchmarks did not run.
if grep -E '^\| (f[1-6]|ref|bad[12]) ' <<<"$out" | grep -qF '| - |'; then
  echo "60-bench-smoke: a benchmark of the formula table did not run" >&2
  echo "$out" >&2
  exit 1
fi
echo "$out" | tail -n 25

# The Python rows (bench/pybench.py, which bench/run calls), once.
need python3-dev python3-numexpr python3-simpleeval python3-asteval
cmake --build "$dir" -j "$CALVIX_JOBS" --target calvix_python >/dev/null
pyout=$(PYTHONPATH="$dir/python" /usr/bin/python3 "$CALVIX_TOP/bench/pybench.py" --smoke)
for part in '| f1 `1+2` |' '| p3 ' '| 10197 bytes | 8 |'; do
  if ! grep -qF -- "$part" <<<"$pyout"; then
    echo "60-bench-smoke: the Python table has no '$part'" >&2
    echo "$pyout" >&2
    exit 1
  fi
done
echo "$pyout" | head -n 8

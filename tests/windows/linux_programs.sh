# Sourced by the Windows tests that compare with the Linux programs, with
# $linux set to the Linux build: the test is skipped (exit 77) when that
# build holds no trovink or trovink16, and fails in CI.
for program in trovink trovink16; do
  if [ ! -x "$linux/$program" ]; then
    echo "no $linux/$program: build the Linux programs first (cmake --preset default && cmake --build --preset default)"
    [ "${CI:-}" = true ] && exit 1  # in CI a missing build is a failure
    exit 77
  fi
done

# The configure and test steps of every tree scripts/test runs. Sourced by
# scripts/test, and by the test kestrune_test_script_tree_steps, which runs
# these very steps on a tree configured without tests.

# The tests are named on every configure: a tree configured before with
# -DBUILD_TESTING=OFF keeps that in its cache otherwise, and then builds and
# runs no test.
configure_tree() { # source, tree, cmake args...
  cmake -S "$1" -B "$2" -G Ninja "${@:3}" -DBUILD_TESTING=ON
}

# A run that finds no test has tested nothing, and fails.
run_tree_tests() { # tree, ctest args...
  ctest --test-dir "$1" --output-on-failure --no-tests=error "${@:2}"
}

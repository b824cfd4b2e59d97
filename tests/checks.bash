# What the shell tests share: a check that records a failure, and a copy of the clone as a
# user has it. Sourced, with `source_dir` naming the clone.
fail=0
check() {  # check WHAT EXPECTED ACTUAL
    if [[ $2 != "$3" ]]; then
        printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        fail=1
    fi
}

copy_clone() {  # copy_clone FOLDER: the clone's files, without its build folders and git
    mkdir -p "$1"
    tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude=./dist -cf - . |
        tar -C "$1" -xf -
}

# Benchmark images shared by the benchmark scripts (sourced, POSIX sh).

# bench_image COUNT : prints the path of the image with COUNT symbols under
# $BENCH_OUT/image, building it on first use (about 15 s for 1,000,000 symbols).
bench_image() {
    image_dir="$BENCH_OUT/image"
    image="$image_dir/bench_$1.elf"
    if [ ! -f "$image" ] || [ "$image" -ot "$(dirname "$0")/../image/make_image.sh" ]; then
        sh "$(dirname "$0")/../image/make_image.sh" "$1" "$image" >&2
    fi
    echo "$image"
}

// The module is built with WebAssembly's SIMD, which a browser without it
// (Safari before 16.4) cannot compile: this tiny module with one vector
// instruction is asked first.
const simd = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

export function hasSimd() {
  return WebAssembly.validate(simd);
}

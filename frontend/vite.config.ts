import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// The shell serves the built files from build/frontend, beside build/bin.
export default defineConfig({
  plugins: [react()],
  build: {
    outDir: fileURLToPath(new URL('../build/frontend', import.meta.url)),
    emptyOutDir: true,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});

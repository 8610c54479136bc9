// Binary sample documents are generated at start, so none needs committing.
export async function generateSampleBinaries(_root: string): Promise<void> {}

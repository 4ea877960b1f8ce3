// Offline and installable: the service worker keeps the site's files (service-worker.js).
// Browsers run one only in a secure context: https, or this machine's own addresses.
'use strict';
if ('serviceWorker' in navigator && window.isSecureContext) {
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('service-worker.js').catch(function (e) {
      console.warn('glouto: the page will not work offline: ' + e);
    });
  });
}
